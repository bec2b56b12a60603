/*
 * Builds the error values of this library and turns them into text. Each factory sets the kind and
 * just the fields that to_string reads for it, so a factory and its case in the switch must change
 * together.
 */
#include "quorvex_data/error.hpp"

#include <ostream>

namespace quorvex_data {

Error Error::from_storage(std::string context, quorvex_casc::Error source) {
    Error e;
    e.kind = ErrorKind::Storage;
    e.context = std::move(context);
    e.storage = std::move(source);
    return e;
}

Error Error::from_format(std::string context, quorvex_formats::Error source) {
    Error e;
    e.kind = ErrorKind::Format;
    e.context = std::move(context);
    e.format = std::move(source);
    return e;
}

Error Error::missing_definition(std::string path) {
    Error e;
    e.kind = ErrorKind::MissingDefinition;
    e.path = std::move(path);
    return e;
}

// Holds a single number, so a lookup over several columns has to pack its key, as race_model does
// with race * 10 + sex.
Error Error::missing_row(std::string table, uint32_t id) {
    Error e;
    e.kind = ErrorKind::MissingRow;
    e.table = std::move(table);
    e.id = id;
    return e;
}

Error Error::not_in_listfile(std::string path) {
    Error e;
    e.kind = ErrorKind::NotInListfile;
    e.path = std::move(path);
    return e;
}

std::string Error::to_string() const {
    // Without a default case, compilers that check enum switches can point out a kind that has no
    // text.
    switch (kind) {
        case ErrorKind::Storage: return context + ": " + storage.text();
        case ErrorKind::Format: return context + ": " + format.to_string();
        case ErrorKind::MissingDefinition:
            return "no WoWDBDefs definition " + path + " - download " + DEFINITIONS_REPOSITORY +
                   " into dbd_dir (see quorvex.example.toml)";
        case ErrorKind::MissingRow: return table + " has no row " + std::to_string(id);
        case ErrorKind::NotInListfile: return path + " not in the listfile - a listfile is needed to find DB2 files";
    }
    return {};
}

std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.to_string(); }

}  // namespace quorvex_data

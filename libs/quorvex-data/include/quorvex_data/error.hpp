// The error of the game-data tables.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"
#include "quorvex_formats/error.hpp"

namespace quorvex_data {

// Web address of the public table-definitions repository named in MissingDefinition.
inline constexpr const char* DEFINITIONS_REPOSITORY = "https://github.com/wowdev/WoWDBDefs";

enum class ErrorKind { Storage, Format, MissingDefinition, MissingRow, NotInListfile };

struct Error {
    ErrorKind kind = ErrorKind::Storage;
    std::string context;                    // Storage, Format
    quorvex_casc::Error storage;            // Storage
    quorvex_formats::Error format;          // Format
    std::string path;                       // MissingDefinition: the .dbd path; NotInListfile: the DB2 path
                                            // or "map directory '<name>'" (no Map row has it)
    std::string table;                      // MissingRow
    uint32_t id = 0;                        // MissingRow

    static Error from_storage(std::string context, quorvex_casc::Error source);
    static Error from_format(std::string context, quorvex_formats::Error source);
    static Error missing_definition(std::string path);
    static Error missing_row(std::string table, uint32_t id);
    static Error not_in_listfile(std::string path);

    std::string to_string() const;
};

std::ostream& operator<<(std::ostream& os, const Error& e);

template <class T>
using Result = platform::Result<T, Error>;

}  // namespace quorvex_data

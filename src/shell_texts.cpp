#include "shell_texts.hpp"

#if __has_include("i18n.hpp")
#include "i18n.hpp"
#define VAKLE_HAS_I18N 1
#endif

namespace vakle {

#ifdef VAKLE_HAS_I18N

std::optional<std::string> bundle_text(std::uint8_t language, const std::string& key) {
    return i18n::text_in(language == 1 ? i18n::Language::English : i18n::Language::German, key);
}

bool english_current() { return i18n::current_language.load() == 1; }

std::string crash_dialog_text(const std::string& path) {
    return i18n::tr("crash-dialog", platform::fluent::Args{{"path", path}});
}

#else

// Without the text bundles the board files keep their own texts and the box names the file.
std::optional<std::string> bundle_text(std::uint8_t, const std::string&) { return std::nullopt; }

bool english_current() { return false; }

std::string crash_dialog_text(const std::string& path) { return "crash-dialog: " + path; }

#endif

}  // namespace vakle

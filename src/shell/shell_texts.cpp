/*
 * Wrappers over the i18n bundles; language number 1 means English, and bundle_text takes every
 * other number as German instead of refusing it.
 */
#include "shell/shell_texts.hpp"

#include "common/i18n.hpp"

namespace vakle {

std::optional<std::string> bundle_text(std::uint8_t language, const std::string& key) {
    return i18n::text_in(language == 1 ? i18n::Language::English : i18n::Language::German, key);
}

bool english_current() { return i18n::current_language.load() == 1; }

std::string crash_dialog_text(const std::string& path) {
    return i18n::tr("crash-dialog", platform::fluent::Args{{"path", path}});
}

}  // namespace vakle

/*
 * Reads which cleaning rules are off from the settings file, starting from the choice with every
 * rule on.
 */
#include "settings/cleaning_choice_file.h"

#include "settings/ini_file.h"

namespace {

constexpr const char* kSection = "clean";

}  // namespace

CleaningChoice readCleaningChoice(const std::string& path)
{
    CleaningChoice choice;
    IniFile file;
    std::string reason;
    if (!readIniFile(path, file, reason)) return choice;
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        const CleaningRule rule = cleaningRuleAt(i);
        const std::optional<std::string> value = file.value(kSection, cleaningRuleKey(rule));
        // Only the exact text "false" turns a rule off; "False" or "0" leave it on.
        if (value && *value == "false") choice.set(rule, false);
    }
    return choice;
}

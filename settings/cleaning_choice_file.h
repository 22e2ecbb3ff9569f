#pragma once
// The cleaning rules chosen in the window (清洗规则), as the settings file keeps them: section
// [clean], one key per rule (cleaningRuleKey) with true or false; a missing key or another value
// leaves the rule on.

#include <string>

#include "data/cleaning_rules.h"

// The choice kept in the file at path; every rule on when it is missing or unreadable.
CleaningChoice readCleaningChoice(const std::string& path);

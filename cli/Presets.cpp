#include "cli/Presets.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "image/Utf8Path.h"
#include "ops/DriverSelection.h"
#include "ops/UserText.h"

namespace {

// The file's text; false, with `error` saying why, when it cannot be read.
// Anything but a regular file is refused before it is opened: a FIFO would
// wait for a writer.
bool ReadPresetsText(const std::string& name, std::string& text, std::string& error) {
  const std::filesystem::path path = PathFromUtf8(name);
  std::error_code status;
  if (!std::filesystem::exists(path, status)) {
    error = "cannot read the presets file " + name + ": " +
            (status ? status.message() : std::strerror(ENOENT));
    return false;
  }
  if (!std::filesystem::is_regular_file(path, status)) {
    error = "the presets file " + name + " is not a regular file";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file.is_open() || file.bad()) {
    error = "cannot read the presets file " + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The section an item of the file lies in: "" outside any, as in [default].
std::string SectionOf(const CLI::ConfigItem& item) {
  return item.parents.empty() || item.parents.front() == "default" ? "" : item.parents.front();
}

// "FILE:LINE: " for the first line that gives `item`, "FILE: " when none is
// found. CLI11 does not keep the lines it read items from, so the text is
// looked through again, section by section, as an INI reader does.
std::string WhereIs(const std::string& name, const std::string& text, const CLI::ConfigItem& item) {
  std::istringstream lines(text);
  std::string line;
  std::string section;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
      section = TrimBlanks(std::string_view(trimmed).substr(1, trimmed.size() - 2));
      section = section == "default" ? "" : section;
    } else if (section == SectionOf(item) &&
               TrimBlanks(trimmed.substr(0, trimmed.find('='))) == item.name) {
      return name + ":" + std::to_string(number) + ": ";
    }
  }
  return name + ": ";
}

// Options that cannot be given together: refused together in one part of
// the file as on the command line, while one on the command line, or in a
// command's section, keeps the other out of what it overrides.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kExclusiveOptions{{
    {"--quiet", "--verbose"},
    {"--csm", "--csm-file"},
    {"--pod", "--all-pods"},
}};

// The option that cannot be given with `optionName`; empty for none.
std::string_view ExcludedBy(std::string_view optionName) {
  for (const auto& [first, second] : kExclusiveOptions) {
    if (first == optionName || second == optionName) {
      return first == optionName ? second : first;
    }
  }
  return {};
}

// Whether the command line gives `optionName` or an option that excludes it.
bool CommandLineGives(const CliArgs& args, std::string_view optionName) {
  const std::string_view excluded = ExcludedBy(optionName);
  return args.Has(optionName) || (!excluded.empty() && args.Has(excluded));
}

// The options one part of the file gives a command (those outside any
// section, or those of its own section), with their values and the item
// that gives each.
struct PresetPart {
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  std::map<std::string, const CLI::ConfigItem*, std::less<>> items;

  bool Gives(std::string_view optionName) const {
    const auto it = values.find(optionName);
    return it != values.end() && !it->second.empty();
  }
  // Two options it gives that exclude each other; none when it gives none.
  std::optional<std::pair<std::string_view, std::string_view>> Conflict() const {
    for (const auto& pair : kExclusiveOptions) {
      if (Gives(pair.first) && Gives(pair.second)) {
        return pair;
      }
    }
    return std::nullopt;
  }
  // Takes in `over`'s options, each in place of the same one here and of
  // the one it excludes.
  void OverrideWith(PresetPart&& over) {
    for (auto& [optionName, optionValues] : over.values) {
      if (over.Gives(optionName)) {
        values.erase(std::string(ExcludedBy(optionName)));
      }
      values[optionName] = std::move(optionValues);
    }
  }
};

const CliOption* FindOption(std::span<const CliOption> options, std::string_view name) {
  const auto found = std::ranges::find(options, name, &CliOption::name);
  return found == options.end() ? nullptr : &*found;
}

bool AnyCommandTakes(std::span<const CliCommand* const> commands, std::string_view name) {
  return std::ranges::any_of(commands, [&](const CliCommand* command) {
    return FindOption(command->options, name) != nullptr;
  });
}

// A command that takes `name` as something else than the first command
// taking it does (--erase: a write's erase mode, target-erase's sectors; a
// command that only refuses it); null when all that take it take the same.
const CliCommand* OtherMeaning(std::span<const CliCommand* const> commands, std::string_view name) {
  const CliOption* first = nullptr;
  for (const CliCommand* command : commands) {
    const CliOption* option = FindOption(command->options, name);
    if (option != nullptr && first != nullptr &&
        (option->valueName != first->valueName || option->refused != first->refused)) {
      return command;
    }
    first = first != nullptr ? first : option;
  }
  return nullptr;
}

// Why the item `optionName` of `section` may not be in a presets file;
// empty when it may. Keys do not belong in a file that is read as options
// are, whose mode nobody checks; and an option outside any section is for
// every command, so it must mean the same to each.
std::string RefusedInPresets(std::span<const CliCommand* const> commands,
                             const std::string& section, std::string_view optionName) {
  if (optionName == "--csm") {
    return "the CSM keys never go in a presets file: name a key file with csm-file, or set "
           "BRONTAFLEX_CSM";
  }
  if (const CliCommand* other = OtherMeaning(commands, optionName); section.empty() && other) {
    return std::string(optionName.substr(2)) + " means something else to " +
           std::string(other->name) + " than to other commands; give it in a command's section, " +
           "as [" + std::string(other->name) + "]";
  }
  return {};
}

// The values of a line as written: the text after "=", its comment and
// quotes taken off, kept whole: a path may hold commas and spaces, and
// target-erase's sectors commas. CLI11 splits such a value unless told that
// its lists have brackets, which no value here has.
CLI::ConfigINI WholeValues() {
  CLI::ConfigINI config;
  config.arrayBounds('\x01', '\x02');
  return config;
}

// The values `item` gives an option that may come more than once (pod = A B,
// or A,B), one a word.
std::vector<std::string> Words(const CLI::ConfigItem& item) {
  std::vector<std::string> words;
  for (std::string input : item.inputs) {
    std::ranges::replace(input, ',', ' ');
    std::istringstream line(input);
    for (std::string word; line >> word;) {
      words.push_back(word);
    }
  }
  return words;
}

// Where the file `presetsName` lies: a relative path in it is taken from
// there, whatever folder the command is run from.
std::filesystem::path PresetsFolder(const std::string& presetsName) {
  std::error_code status;
  return std::filesystem::absolute(PathFromUtf8(presetsName), status).parent_path();
}

// The values the file gives `option` in `item`; false, with `error` saying
// why, when they are not what the option takes. A file's path is taken from
// the folder of the presets file, `folder`.
bool PresetValues(const CliOption& option, const CLI::ConfigItem& item,
                  const std::filesystem::path& folder, std::vector<std::string>& values,
                  std::string& error) {
  if (option.repeatable) {
    std::ranges::move(Words(item), std::back_inserter(values));
    return true;
  }
  if (item.inputs.size() != 1) {
    error = item.name + " is given on several lines; give it once";
    return false;
  }
  const std::string& value = item.inputs.front();
  if (option.valueName == kFileValueName) {
    if (value.empty()) {
      error = item.name + " takes a file name, not an empty one";
      return false;
    }
    values.push_back(Utf8FromPath(folder / PathFromUtf8(value)));
    return true;
  }
  if (!option.valueName.empty()) {
    values.push_back(value);
    return true;
  }
  if (value != "true" && value != "false") {
    error = item.name + " takes true or false, not " + value;
    return false;
  }
  // A flag set to false is a flag not given.
  if (value == "true") {
    values.emplace_back();
  }
  return true;
}

// The presets file: --config's, else the user's own when it exists; empty
// for none.
std::string PresetsFileName(const CliArgs& args) {
  std::string name = args.Value("--config").value_or("");
  if (name.empty()) {
    const std::filesystem::path own = CliPresetsPathFromEnvironment();
    std::error_code status;
    if (!own.empty() && std::filesystem::exists(own, status)) {
      name = Utf8FromPath(own);
    }
  }
  return name;
}

// The items of `text`, the INI text of the file `name`; false, with `error`
// saying why, when it is not INI.
bool ParsePresets(const std::string& name, const std::string& text,
                  std::vector<CLI::ConfigItem>& items, std::string& error) {
  try {
    std::istringstream stream(text);
    items = WholeValues().from_config(stream);
  } catch (const CLI::Error& bad) {
    error = name + ": " + bad.what();
    return false;
  }
  return true;
}

}  // namespace

bool ApplyPresets(const CliCommand& command, std::span<const CliCommand* const> commands,
                  CliArgs& args, std::string& error) {
  const std::string name = PresetsFileName(args);
  if (name.empty()) {
    return true;
  }
  std::string text;
  std::vector<CLI::ConfigItem> items;
  if (!ReadPresetsText(name, text, error) || !ParsePresets(name, text, items, error)) {
    return false;
  }
  const std::filesystem::path folder = PresetsFolder(name);
  // The options outside any section, and those of the command's own section,
  // which override them.
  PresetPart presets;
  PresetPart ownSection;
  for (const CLI::ConfigItem& item : items) {
    if (item.name == "++" || item.name == "--") {
      continue;  // the marks CLI11 puts around a section's items
    }
    const std::string section = SectionOf(item);
    const std::string optionName = "--" + item.name;
    const auto sectionCommand = std::ranges::find(commands, section, &CliCommand::name);
    if (!section.empty() && sectionCommand == commands.end()) {
      error = WhereIs(name, text, item) + "no command " + section + " for the section [" + section +
              "]";
      return false;
    }
    const bool known = section.empty()
                           ? AnyCommandTakes(commands, optionName)
                           : FindOption((*sectionCommand)->options, optionName) != nullptr;
    if (!known) {
      error = WhereIs(name, text, item) + "unknown option " + item.name +
              (section.empty() ? "" : " for " + section);
      return false;
    }
    if (const std::string refused = RefusedInPresets(commands, section, optionName);
        !refused.empty()) {
      error = WhereIs(name, text, item) + refused;
      return false;
    }
    const CliOption* option = FindOption(command.options, optionName);
    if (option == nullptr || (!section.empty() && section != command.name)) {
      continue;  // another command's
    }
    PresetPart& part = section.empty() ? presets : ownSection;
    part.items.emplace(optionName, &item);
    if (!PresetValues(*option, item, folder, part.values[optionName], error)) {
      error = WhereIs(name, text, item) + error;
      return false;
    }
  }
  for (const PresetPart* part : {&presets, &ownSection}) {
    if (const auto conflict = part->Conflict()) {
      const auto& [first, second] = *conflict;
      error = WhereIs(name, text, *part->items.find(second)->second) +
              std::string(first.substr(2)) + " and " + std::string(second.substr(2)) +
              " cannot be used together";
      return false;
    }
  }
  presets.OverrideWith(std::move(ownSection));
  for (auto& [optionName, values] : presets.values) {
    if (!CommandLineGives(args, optionName) && !values.empty()) {
      args.values[optionName] = std::move(values);
    }
  }
  return true;
}

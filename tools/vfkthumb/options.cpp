/*
 * Turns the argument list into an Options value, or into a one-line message for the user. A single
 * pass over the arguments parses and range-checks each option as it comes and gathers the
 * remaining words as operands. Only after the pass are combinations judged, so options and
 * operands may come in any order. The checks at the end then settle the mode: help or version,
 * doctor, batch, or one input with one output. Nothing here touches the file system.
 */
#include "options.h"

#include <charconv>

namespace vfkthumb {

// The extern declaration in options.h gives this array external linkage; a const at namespace
// scope would otherwise be local to its source file. The limits and defaults in the text are typed
// by hand, so a change to a constant in options.h needs the same change here.
const char kUsage[] =
    "Usage: vfkthumb [--size N] INPUT OUTPUT\n"
    "       vfkthumb [--size N] [--jobs N] --output-dir DIR INPUT...\n"
    "       vfkthumb --box WxH [--background RRGGBB] INPUT OUTPUT.png\n"
    "       vfkthumb doctor\n"
    "\n"
    "Writes the thumbnail stored in a native (.vfk) or TNW (.vfq) document as an\n"
    "N x N picture: the stored picture fitted into the square with its aspect\n"
    "ratio kept, centred on transparency. The document's format is told from its\n"
    "first bytes. OUTPUT ending in .png gets an 8-bit RGBA PNG, ending in .bmp a\n"
    "32-bit bottom-up BMP holding the bitmap the shell extension hands out. With\n"
    "--output-dir every INPUT becomes DIR/<input file name>.png; a batch in which\n"
    "two inputs would give the same output file, or an output would replace an\n"
    "input, is refused before any work. An existing output is replaced only by a\n"
    "whole new picture, flushed to disk first: a failed write leaves it as it was\n"
    "(a new output is left to the system's own write-back). The new file keeps its\n"
    "permissions and is written through symbolic links (on Windows, links to\n"
    "existing files only); other hard links keep the earlier picture. An existing\n"
    "empty output is written in place.\n"
    "With --box the output is what the shell's preview pane shows of the document\n"
    "in a W x H pane: the stored picture fitted into it with its aspect ratio kept,\n"
    "never enlarged, centred over the background colour (pictures larger than\n"
    "4096 pixels are first shrunk to fit 4096 x 4096, as the pane keeps them).\n"
    "'vfkthumb doctor' checks that the desktop will ask vfkthumb for thumbnails\n"
    "and that it can make them, and where KDE is installed its plugin: one line\n"
    "per finding, exit status 1 when something would stop thumbnails.\n"
    "\n"
    "Options:\n"
    "  -s, --size N            edge of the square in pixels, 1 to 4096 (default 256)\n"
    "  -o, --output-dir DIR    batch mode: write into DIR (created if missing)\n"
    "  -j, --jobs N            documents done at once in batch mode, 1 to 256\n"
    "                          (default: one per processor)\n"
    "  -b, --box WxH           the preview pane's picture, each side 1 to 8192\n"
    "      --background RRGGBB the pane's colour in hexadecimal (default ffffff)\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "Exit status: 0 every thumbnail was written; 1 some document had none (not a\n"
    "recognised document, damaged, or no thumbnail stored) and got no output\n"
    "file; 2 usage or I/O error.\n";

namespace {

// Going through char8_t makes the path read the bytes as UTF-8 on every platform; built from plain
// char, Windows would read them in its own narrow encoding.
std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// from_chars takes no leading space or plus sign, and the test against `end` refuses trailing text
// such as "12x". Empty and overflowing text fail too. A number that is merely out of range has
// already been stored in `value` when this returns false, so callers must give up on failure.
bool ParseCount(const std::string& text, std::int32_t low, std::int32_t high, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  return failure == std::errc() && stop == end && value >= low && value <= high;
}

// "WxH" with both sides in 1..kMaxBoxSide.
bool ParseBox(const std::string& text, PreviewBox& box) {
  // The first x splits the text: "640x480" gives 640 and 480, while "1x2x3" leaves "2x3" for the
  // height, which ParseCount refuses.
  const std::size_t x = text.find_first_of("xX");
  return x != text.npos && ParseCount(text.substr(0, x), 1, kMaxBoxSide, box.width) &&
         ParseCount(text.substr(x + 1), 1, kMaxBoxSide, box.height);
}

// Six hexadecimal digits.
bool ParseColour(const std::string& text, std::uint32_t& colour) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, colour, 16);
  // The length test is what refuses "fff", which would otherwise parse as 0x000FFF. A prefix fails
  // as well: "0xff80" has six characters, but parsing stops at the x.
  return text.size() == 6 && failure == std::errc() && stop == end;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  PreviewBox boxOption;
  // options.size starts at its default, so an explicit --size 256 could not be told from none
  // without a flag.
  bool sizeGiven = false, boxGiven = false, backgroundGiven = false;
  std::vector<std::filesystem::path> operands;
  bool onlyOperands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // The emptiness test must precede arg[0]. A lone "-" counts as an operand, as does everything
    // after "--".
    if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.emplace_back(PathFromUtf8(arg));
      continue;
    }
    if (arg == "--") {
      onlyOperands = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    // Only long options take "=": "--size=512" becomes "--size" with the value "512", but "-s=512"
    // stays whole and ends as an unknown option.
    if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != arg.npos) {
      inlineValue = arg.substr(equals + 1);
      arg.resize(equals);
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    const bool size = arg == "-s" || arg == "--size";
    const bool jobs = arg == "-j" || arg == "--jobs";
    const bool dir = arg == "-o" || arg == "--output-dir";
    const bool box = arg == "-b" || arg == "--box";
    const bool background = arg == "--background";
    if (!size && !jobs && !dir && !box && !background) {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    // Must come before the ++i below, which would otherwise read past the last argument.
    if (!inlineValue && i + 1 == args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    // The next argument is consumed whatever it looks like: "--size -5" hands "-5" to ParseCount,
    // which refuses it by range.
    const std::string value = inlineValue ? *inlineValue : args[++i];
    if (size && !ParseCount(value, 1, kMaxSize, options.size)) {
      error = "--size must be a whole number from 1 to " + std::to_string(kMaxSize) + ", not \"" +
              value + "\"";
      return std::nullopt;
    }
    if (jobs && !ParseCount(value, 1, kMaxJobs, options.jobs)) {
      error = "--jobs must be a whole number from 1 to " + std::to_string(kMaxJobs) + ", not \"" +
              value + "\"";
      return std::nullopt;
    }
    if (dir) options.outputDir = PathFromUtf8(value);
    if (box && !ParseBox(value, boxOption)) {
      error = "--box must be WIDTHxHEIGHT, each a whole number from 1 to " +
              std::to_string(kMaxBoxSide) + ", not \"" + value + "\"";
      return std::nullopt;
    }
    if (background && !ParseColour(value, boxOption.background)) {
      error = "--background must be six hexadecimal digits RRGGBB, not \"" + value + "\"";
      return std::nullopt;
    }
    sizeGiven = sizeGiven || size;
    boxGiven = boxGiven || box;
    backgroundGiven = backgroundGiven || background;
  }
  // Tested after the loop, so a malformed option is still an error beside --help, but missing
  // operands or clashing options are not.
  if (options.help || options.version) return options;
  // Must precede the operand count below, which would refuse a single word. With --output-dir, or
  // beside a second operand, "doctor" is an ordinary file name.
  if (operands.size() == 1 && operands[0] == "doctor" && !options.outputDir) {
    options.doctor = true;
    return options;
  }
  if (backgroundGiven && !boxGiven) {
    error = "--background needs --box";
    return std::nullopt;
  }
  if (boxGiven && (sizeGiven || options.outputDir)) {
    error = sizeGiven ? "--box and --size exclude each other" : "--box takes one INPUT and OUTPUT";
    return std::nullopt;
  }
  // Copied only now because --background may come before --box and fills the same struct.
  if (boxGiven) options.box = boxOption;
  if (options.outputDir) {
    if (operands.empty()) {
      error = "no input documents";
      return std::nullopt;
    }
    options.inputs = std::move(operands);
    return options;
  }
  // Zero can only mean that --jobs was not given, since ParseCount accepts nothing below 1. Batch
  // mode has already returned, so this also refuses --jobs together with --box.
  if (options.jobs != 0) {
    error = "--jobs needs --output-dir";
    return std::nullopt;
  }
  if (operands.size() != 2) {
    error = operands.size() < 2 ? "expected an INPUT and an OUTPUT"
                                : "too many operands (for several documents use --output-dir)";
    return std::nullopt;
  }
  options.inputs = {operands[0]};
  options.output = operands[1];
  return options;
}

}  // namespace vfkthumb

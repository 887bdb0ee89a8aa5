#include "doctor_kde.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "environment.h"

namespace vfkthumb {
namespace {

namespace fs = std::filesystem;

// The plugin's id: its file's name without ".so", as the preview settings
// list it.
constexpr char kPluginId[] = "vfkthumb";

// Qt's plugin folders in the order Qt searches them: QT_PLUGIN_PATH's, then
// Qt's own (both generations').
std::vector<fs::path> QtPluginDirs() {
  std::vector<fs::path> dirs;
  for (const std::string& list : {Environment("QT_PLUGIN_PATH"), std::string(VFK_QT_PLUGIN_DIRS)}) {
    std::istringstream path(list);
    for (std::string dir; std::getline(path, dir, ':');)
      if (!dir.empty()) dirs.emplace_back(dir);
  }
  return dirs;
}

// The first `relative` file under one of `dirs`.
std::optional<fs::path> FindUnder(const std::vector<fs::path>& dirs, const std::string& relative) {
  for (const fs::path& dir : dirs) {
    std::error_code error;
    if (fs::is_regular_file(dir / relative, error)) return dir / relative;
  }
  return std::nullopt;
}

std::string Joined(const std::vector<fs::path>& dirs) {
  std::string text;
  for (const fs::path& dir : dirs) text += (text.empty() ? "" : ", ") + dir.string();
  return text.empty() ? "none known" : text;
}

// KDE's settings folders, the user's first, as KConfig searches them.
std::vector<fs::path> ConfigDirs() {
  std::vector<fs::path> dirs = {Environment("XDG_CONFIG_HOME", Environment("HOME") + "/.config")};
  std::istringstream system(Environment("XDG_CONFIG_DIRS", "/etc/xdg"));
  for (std::string dir; std::getline(system, dir, ':');)
    if (!dir.empty()) dirs.emplace_back(dir);
  return dirs;
}

// A program's view of the preview settings: the files KConfig reads them
// from, the one that wins first. Dolphin saves them in dolphinrc, which
// falls back to kdeglobals; KDE's file dialogs read kdeglobals.
struct PreviewReader {
  const char* name;
  std::vector<const char*> files;
  const char* remedy;
};

const PreviewReader kPreviewReaders[] = {
    {"Dolphin",
     {"dolphinrc", "kdeglobals"},
     "tick \"Raster documents (.vfk, .vfq)\" in Dolphin's preview settings (Configure Dolphin, "
     "Previews)"},
    {"KDE's file dialogs", {"kdeglobals"}, "add vfkthumb to [PreviewSettings] Plugins there"},
};

// [PreviewSettings] Plugins of `file`: the ids of the thumbnail plugins the
// user ticked, comma-separated; nullopt when never saved (all are used).
std::optional<std::string> PreviewPlugins(const fs::path& file) {
  std::ifstream in(file);
  bool inGroup = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('[')) {
      inGroup = line.starts_with("[PreviewSettings]");
    } else if (inGroup && line.starts_with("Plugins")) {
      const std::size_t equals = line.find('=');
      // "Plugins=…" or "Plugins[$e]=…"; not "PluginsX=…".
      if (equals == 7 || (equals != std::string::npos && line[7] == '['))
        return line.substr(equals + 1);
    }
  }
  return std::nullopt;
}

bool Lists(const std::string& list, const std::string& id) {
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');)
    if (item == id) return true;
  return false;
}

}  // namespace

void CheckKde(Findings& findings) {
  const std::vector<fs::path> dirs = QtPluginDirs();
  bool anyWorker = false;
  bool anyPlugin = false;
  // KDE Frameworks 6 (Plasma 6), then 5: each worker loads only plugins of
  // its own generation, from its own folder.
  for (const std::string frameworks : {"kf6", "kf5"}) {
    const auto worker = FindUnder(dirs, frameworks + "/kio/thumbnail.so");
    if (!worker) continue;
    anyWorker = true;
    const auto plugin =
        FindUnder(dirs, frameworks + "/thumbcreator/" + std::string(kPluginId) + ".so");
    if (plugin) {
      anyPlugin = true;
      findings.Ok("KDE: the plugin " + plugin->string() + " is where KDE's thumbnail worker " +
                  worker->string() + " looks");
    } else {
      findings.Problem("KDE: no vfkthumb plugin in " + frameworks +
                       "/thumbcreator under Qt's plugin folders (" + Joined(dirs) +
                       "), where KDE's thumbnail worker " + worker->string() +
                       " looks: install vfkthumb-kde built for KDE Frameworks " +
                       frameworks.substr(2));
    }
  }
  if (!anyWorker) {
    findings.Ok("KDE: its thumbnail worker (kio-extras) is not installed here (searched " +
                Joined(dirs) + ")");
  }
  if (!anyPlugin) return;
  const std::vector<fs::path> configDirs = ConfigDirs();
  for (const PreviewReader& reader : kPreviewReaders) {
    std::optional<std::string> ticked;
    fs::path settings;
    for (const char* file : reader.files) {
      for (const fs::path& dir : configDirs) {
        ticked = PreviewPlugins(dir / file);
        if (ticked) {
          settings = dir / file;
          break;
        }
      }
      if (ticked) break;
    }
    const std::string who = std::string("KDE: ") + reader.name + ": ";
    if (!ticked) {
      findings.Ok(who + "preview settings never saved (" + std::string(reader.files.front()) +
                  " in " + configDirs.front().string() + "), so every plugin is used");
    } else if (Lists(*ticked, kPluginId)) {
      findings.Ok(who + "the preview settings in " + settings.string() + " use the plugin");
    } else {
      findings.Problem(who + "the preview settings in " + settings.string() +
                       " leave the plugin out: " + reader.remedy);
    }
  }
}

}  // namespace vfkthumb

// The doctor's KDE findings: for each generation of KDE Frameworks (5, 6)
// whose thumbnail worker is installed, whether our plugin for it is where
// that worker looks (Qt's plugin folders: QT_PLUGIN_PATH's, then Qt 5's and
// Qt 6's own), and whether the user's preview settings let it run.
#pragma once

#include "doctor_findings.h"

namespace vfkthumb {

void CheckKde(Findings& findings);

}  // namespace vfkthumb

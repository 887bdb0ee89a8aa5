// The doctor's KDE findings: whether KDE's thumbnail worker is installed,
// whether our plugin is where that worker looks (Qt's plugin folders:
// QT_PLUGIN_PATH's, then Qt's own as this build found it) and whether the
// user's preview settings let it run.
#pragma once

#include "doctor_findings.h"

namespace vfkthumb {

void CheckKde(Findings& findings);

}  // namespace vfkthumb

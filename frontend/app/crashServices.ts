// The crash screen's services as the program runs them: the shell's own (streak and
// backups) and the reset of every window's chart preferences, which the shell cannot
// import itself.

import { resetSettingsForCrash } from "../chart-window/prefs/prefPresets";
import { storeCrashServices, type CrashServices } from "../shell/crash/services";

export const crashServices: CrashServices = {
  ...storeCrashServices,
  resetSettingsForCrash: () => resetSettingsForCrash(),
};

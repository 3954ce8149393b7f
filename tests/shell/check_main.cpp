// The program users run, with the desktop check installed on top of it
// (tests/shell/desktop_smoke.sh starts this one).
#include "shell/smoke.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  return vm::run(argc, argv, [](vm::ShellApp& app) { vm::install_smoke_check(app); });
}

#include "shell/startup.h"

int main(int argc, char** argv) { return vm::run(argc, argv); }

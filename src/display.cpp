#include "main.h"

void TfrmMain::ShowMap() {}

#include "main.h"

void TfrmMain::FindPath() {}

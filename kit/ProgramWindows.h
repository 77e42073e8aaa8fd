// Program start-up shared by main() and the tests: the application title and
// the four windows, created in their fixed order.
#pragma once

void CreateProgramWindows();
void ShowMainForm();
void DestroyProgramWindows();

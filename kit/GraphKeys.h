// The graph windows' keyboard: the platform's standard keys on Open, Save,
// Print and Close, and a View menu whose items zoom, pan and fit the plot.
#pragma once

class TGraphForm;

void AddGraphKeys(TGraphForm& form);

// zor --emulate NAME: the engine is given an emulated data source over the
// real connection (sqlserver: the SQL Server emulation), bound after each
// command loads the engine and unbound before it stops it.
#pragma once
#include <string>

// True when NAME names an emulation.
bool zor_emulation_choose(const std::string& name);
// Binds the chosen emulation (none chosen: nothing); false when it cannot.
bool zor_emulation_bind();
void zor_emulation_unbind();
// True when the SQL Server emulation was chosen.
bool zor_emulating_sqlserver();

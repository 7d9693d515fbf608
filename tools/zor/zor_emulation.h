// zor --emulate NAME: the engine is given an emulated data source over the
// real connection (sqlserver: the SQL Server emulation; netezza: the Netezza
// one, whose external-table loads reach PostgreSQL; synapse: Azure Synapse,
// whose COPY INTO loads the storage stand-in's files into the PostgreSQL
// data source ZOR_SYNAPSE_DSN), bound as the engine binds its ODBC layer
// while it loads (before its statement worker, if any, starts) and unbound
// before it stops it.
#pragma once
#include <string>
#include <vector>

// True when NAME names an emulation.
bool zor_emulation_choose(const std::string& name);
// Has the chosen emulation bound as soon as the engine's ODBC layer is
// (none chosen: nothing); call before the engine loads.
void zor_emulation_arm();
// After the load: whether the chosen emulation is bound (none chosen: true).
// False, with a message, when it could not be.
bool zor_emulation_bound();
void zor_emulation_unbind();
// zor signin CODE: confirms a waiting device code of the sign-in stand-in.
int zor_signin(const std::vector<std::string>& args);

// True when the SQL Server emulation was chosen.
bool zor_emulating_sqlserver();

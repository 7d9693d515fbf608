// zor --emulate NAME: the engine is given an emulated data source over the
// real connection (sqlserver: the SQL Server emulation; netezza: the Netezza
// one, whose external-table loads reach PostgreSQL; synapse: Azure Synapse,
// whose COPY INTO loads the storage stand-in's files into the PostgreSQL
// data source ZOR_SYNAPSE_DSN), bound after each command loads the engine
// and unbound before it stops it.
#pragma once
#include <string>
#include <vector>

// True when NAME names an emulation.
bool zor_emulation_choose(const std::string& name);
// Binds the chosen emulation (none chosen: nothing); false when it cannot.
bool zor_emulation_bind();
void zor_emulation_unbind();
// zor signin CODE: confirms a waiting device code of the sign-in stand-in.
int zor_signin(const std::vector<std::string>& args);

// True when the SQL Server emulation was chosen.
bool zor_emulating_sqlserver();

// The SQLSTATEs that say a call lost its connection: communication link
// failure, no connection, connection closed, time-out. One list, for the
// engine's errors and for the host's reading of their texts.
#pragma once

// `sqlstate`: the five characters of a state (more may follow).
bool sqlstate_says_connection_lost(const char* sqlstate);

// The packets of the testing protocol as JSON, for the session simulator.
#pragma once

#include "protocol/PacketTestFromServer.h"
#include "protocol/PacketTestToServer.h"
#include "util/JsonWriter.h"

namespace mirvex::json {

// {"dir": "to_ui" | "to_engine", "type": N, "class": NAME, fields...}
void WritePacket(TJsonWriter& w, const TPacket& packet);

}  // namespace mirvex::json

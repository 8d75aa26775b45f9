// The tables of the results database, the same on both backends, and the
// steps that bring an older database up to this program's version.
#pragma once

#include <string>

#include "database/Database.h"

// The version this program writes; a database of a newer one is refused.
inline constexpr int SchemaVersion = 5;

// The version stored in the database, 0 for an empty one.
int StoredSchemaVersion(IDatabase& Database);

// Runs the missing steps in one transaction (nothing for a current one).
// Raises EDatabaseError (exit 2) for a version newer than SchemaVersion;
// Url names the database in the message.
void MigrateSchema(IDatabase& Database, const std::string& Url);

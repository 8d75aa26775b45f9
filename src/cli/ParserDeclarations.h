// The command-line parser's types (CLI11) as declarations only, for the
// headers of this folder: a unit that declares options includes
// <CLI/CLI.hpp> itself, and the others do not compile the parser.
#pragma once

namespace CLI {
class App;
class Validator;
}  // namespace CLI

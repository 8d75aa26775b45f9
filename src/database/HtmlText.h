// The small pieces of text the HTML report's parts share: escaping, element
// ids, fixed decimals and the links to a run's and a machine's rows.
#pragma once

#include <cstdint>
#include <string>

// Text with &, <, >, " and ' as entities, for an element's text or attribute.
std::string HtmlEscaped(const std::string& Text);
// A name as part of an element's id: letters, digits, '-' and '_' only
// (every other byte a '.').
std::string HtmlIdPart(const std::string& Text);
// Value with Decimals decimals ("%.*f").
std::string HtmlFixed(double Value, int Decimals);
// "run N", linked to the run's row in the list of runs.
std::string HtmlRunLink(std::int64_t RunId);
// The machine's tag, linked to its row in the list of machines.
std::string HtmlMachineLink(const std::string& Tag);

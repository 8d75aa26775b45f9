// Runs a short piece of machine code that the processor or the operating
// system may refuse, turning the illegal-instruction signal it then raises
// into a false result instead of the end of the program.
#pragma once

// Calls Code with a SIGILL handler in place; true when it returned normally,
// false when it raised an illegal instruction. Code must own nothing that
// needs destroying: after the signal, execution resumes here, not in Code.
bool RunsWithoutIllegalInstruction(void (*Code)());

#pragma once
// A realistic coding-agent conversation for the pictures of the transcript: a session in which the
// user has a CSV importer fixed, with reasoning, tool calls and their output folded into groups,
// a long system prompt, a long pasted log, a long answer and an inline screenshot; and the state of
// the composer continuing it.
#include <string>

#include "AppCore/ImportValues.h"
#include "AppUI/HandOff/ComposerModel.h"

namespace tolva::shots {

ConversationDetail transcriptFixture();

// The stable id of the fixture's message with this ordinal.
std::string fixtureMessageID(int ordinal);

// The output a hand-off prints while it runs.
std::string fixtureLiveOutput();

// The composer over the fixture: replies on, Claude Code chosen, a prompt typed; with
// `preflight`, a linked-thread preamble waiting to be confirmed.
ComposerModel::State composerFixture(bool preflight);

}  // namespace tolva::shots

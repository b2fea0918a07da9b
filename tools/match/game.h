// One game of a match between two running engines: the clocks, the rules'
// end of the game, adjudication and forfeits; the engine's board and move
// generator judge every move.
#pragma once

#include <atomic>
#include <string>

#include "tools/match/game_record.h"
#include "tools/match/openings.h"
#include "tools/match/uci_engine.h"

namespace Match {

// Checks the tablebase directories once for all games; false when none of
// them holds a table.
bool set_up_tablebases(const std::string& paths, std::string& error);

// Plays the opening to its end between `white` (engine number white_index)
// and `black`. Returns false, leaving the record unfinished, when `stop`
// was set during the game.
bool play_game(const Settings& settings, UciEngine& white, UciEngine& black, const Opening& opening,
               const std::atomic<bool>& stop, GameRecord& record);

// A game lost before its first move: `loser` could not be started.
void forfeit_before_start(const Settings& settings, const Opening& opening, int loser_side,
                          GameRecord& record);

}  // namespace Match

#pragma once
// Comments that act on the machine model: the machinist writes (TURN ROLL AROUND) or
// (CLOSE STEADY REST) in the program, and the simulation follows the same notes.
#include <string_view>

namespace tvx {

/// What a line's comments say about the steady rest.
enum class RestEvent { None, Close, Open };

/// True when a parenthesised comment of the line asks to turn the part end for end.
bool hasFlipComment(std::string_view line);

/// True when a parenthesised comment of the line marks a turned steady-rest spot.
bool hasRestSpotComment(std::string_view line);

/// Close, Open or None for the steady-rest comments of the line (close wins over open).
RestEvent restComment(std::string_view line);

/// True when the raw line reads as a program-number line for the comment rules (":" or O and a digit).
bool startsLikeOLine(std::string_view line);

}  // namespace tvx

// Reading fields out of a text reply without reading past its end: a reply
// too short for a field simply does not have it.
#pragma once

#include <string_view>

// Characters 2 and 3 of a reply (the answer code "06" or "15"), or an empty
// view when the reply is shorter than 4 characters.
std::string_view ReplyCode(std::string_view reply);

// The field of nDigits characters at nIndex, or an empty view when the reply
// does not reach that far.
std::string_view ReplyField(std::string_view reply, int nIndex, int nDigits);

// Reads the field as scanf's "%<nDigits>X" reads the nDigits characters at
// nIndex: leading hexadecimal digits, at most nDigits of them (leading blanks
// and a sign are not taken). A reply that ends inside the field gives the
// digits it has. Gives false and leaves value alone when the reply ends
// before the field or the field starts with no hexadecimal digit.
bool ReadHexField(std::string_view reply, int nIndex, int nDigits, unsigned& value);

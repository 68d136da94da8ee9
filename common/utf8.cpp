// See utf8.hpp.
#include "utf8.hpp"

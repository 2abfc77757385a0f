#include "model/FinValue.h"

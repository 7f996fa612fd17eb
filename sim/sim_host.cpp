#include "sim/sim_host.h"

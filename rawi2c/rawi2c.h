#pragma once

// The raw I2C tool's command line: raw reads and writes, writes with a packet error code, and
// EEPROM images copied between a device and a file.

// Runs one command line (argv[0] is the name the usage shows) and answers the exit status;
// the operating system keeps its low 8 bits, so the tool's own -1 exits with 255.
int rawi2c_main(int argc, char** argv);

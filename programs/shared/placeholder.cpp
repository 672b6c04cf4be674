// Shared page code of the programs is added beside this file.

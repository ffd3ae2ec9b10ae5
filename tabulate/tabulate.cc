#include "tabulate/driver.h"

int main() { return tabulate::Main(); }

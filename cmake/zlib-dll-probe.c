/* Calls into zlib so that the linker keeps the import of zlib1.dll. */
#include <stdio.h>
#include <zlib.h>

int main(void) {
  printf("%s\n", zlibVersion());
  return 0;
}

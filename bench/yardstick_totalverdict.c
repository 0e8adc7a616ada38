/* The totalverdict dialogue written plainly with scanf and printf: the
   measure the real program is held against. Not installed, not tested. */
#include <stdio.h>

int main(void) {
    int total;
    puts("enter total ");
    scanf("%d", &total);
    if (total == 0) printf("Fail");
    if (total == 100) printf("Excellent");
    return 0;
}

/* The gridecho dialogue written plainly with scanf and printf: the measure
   the real program is held against. Not installed, not tested. */
#include <stdio.h>

int main(void) {
    int a[100][100], n, m, i, j;
    puts("Enter the no. of column");
    scanf("%d", &n);
    puts("Enter the no. of rows");
    scanf("%d", &m);
    puts("Enter the elements of Matrix");
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++) scanf("%d", &a[i][j]);
    puts("The Entered matrix is:-\n");
    for (i = 0; i < n; i++) {
        for (j = 0; j < m; j++) printf("%d\t", a[i][j]);
        putchar('\n');
    }
    return 0;
}

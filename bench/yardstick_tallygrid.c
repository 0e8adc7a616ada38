/* The tallygrid dialogue written plainly with scanf and printf: the measure
   the real program is held against. Not installed, not tested. */
#include <stdio.h>

int main(void) {
    int a[50][50], m, n, i, j, sum;
    printf("Enter the order of matrix ");
    scanf("%d", &m);
    printf("*\n");
    fflush(stdout);
    scanf("%d", &n);
    printf("\nEnter the elements of matrix \n");
    for (i = 1; i <= m; i++)
        for (j = 1; j <= n; j++) scanf("%d", &a[i][j]);
    printf("\nElements of matrix are \n");
    for (i = 1; i <= m; i++) {
        printf("\n");
        for (j = 1; j <= n; j++) printf("%d ", a[i][j]);
    }
    for (i = 1; i <= m; i++) {
        sum = 0;
        for (j = 1; j <= n; j++) sum += a[i][j];
        printf("\nsum of %d  row = %d", i, sum);
    }
    for (j = 1; j <= n; j++) {
        sum = 0;
        for (i = 1; i <= m; i++) sum += a[i][j];
        printf("\nsum of %d  columb = %d", j, sum);
    }
    return 0;
}

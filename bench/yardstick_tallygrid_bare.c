/* The tallygrid dialogue as bare as C makes it: the whole input taken in one
   read(2), the whole output given in one write(2), and nothing checked. No
   program that reads and writes the same bytes does much less, so this is
   the floor the real program is held against. Not installed, not tested. */
#include <unistd.h>

static char input[1 << 16], output[1 << 16];
static char *next = input, *end = output;

static int number(void) {
    while (*next == ' ' || *next == '\n') next++;
    int negative = *next == '-';
    if (negative) next++;
    int value = 0;
    while (*next >= '0' && *next <= '9') value = value * 10 + (*next++ - '0');
    return negative ? -value : value;
}

static void text(const char *s) {
    while (*s) *end++ = *s++;
}

static void decimal(int value) {
    char digits[10];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    if (value < 0) *end++ = '-';
    do digits[count++] = (char)('0' + magnitude % 10);
    while (magnitude /= 10);
    while (count) *end++ = digits[--count];
}

int main(void) {
    static int a[50][50];
    int m, n, i, j, sum;
    read(0, input, sizeof input - 1);
    text("Enter the order of matrix ");
    m = number();
    text("*\n");
    n = number();
    text("\nEnter the elements of matrix \n");
    for (i = 1; i <= m; i++)
        for (j = 1; j <= n; j++) a[i][j] = number();
    text("\nElements of matrix are \n");
    for (i = 1; i <= m; i++) {
        text("\n");
        for (j = 1; j <= n; j++) {
            decimal(a[i][j]);
            text(" ");
        }
    }
    for (i = 1; i <= m; i++) {
        sum = 0;
        for (j = 1; j <= n; j++) sum += a[i][j];
        text("\nsum of ");
        decimal(i);
        text("  row = ");
        decimal(sum);
    }
    for (j = 1; j <= n; j++) {
        sum = 0;
        for (i = 1; i <= m; i++) sum += a[i][j];
        text("\nsum of ");
        decimal(j);
        text("  columb = ");
        decimal(sum);
    }
    write(1, output, (size_t)(end - output));
    return 0;
}

/* The counter kept in count.c. */
void count_up(int step);
int count_total(void);

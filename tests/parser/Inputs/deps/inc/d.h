/* Defines d_object; including it again merely repeats the tentative definition. */
int d_object;

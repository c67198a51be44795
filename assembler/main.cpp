// kyasm driver (being written).
int main() { return 1; }

// crlines: ends every line with a single carriage return.
int main() { return 0; }

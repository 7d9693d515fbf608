// write_csv: placeholder
int main() { return 0; }

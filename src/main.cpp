// Entry point; replaced by the real start-up once the components land.
int main() { return 0; }

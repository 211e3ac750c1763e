(?^abc)|abd

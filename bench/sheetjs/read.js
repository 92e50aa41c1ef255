// Reads the first sheet of an Excel file into rows of cell values and prints the milliseconds it took,
// the same work the program's Excel import does.
const XLSX = require('xlsx');

const started = process.hrtime.bigint();
const workbook = XLSX.readFile(process.argv[2]);
const rows = XLSX.utils.sheet_to_json(workbook.Sheets[workbook.SheetNames[0]], { header: 1 });
const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
console.log(`${elapsed.toFixed(1)} ${rows.length}`);

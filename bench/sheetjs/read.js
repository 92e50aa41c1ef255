// Reads the first sheet of an Excel file into rows of cell values and prints the milliseconds it took,
// the same work the program's Excel import does. With "dense" as the second argument the sheet is read in
// SheetJS's dense mode, its faster one for large sheets.
const XLSX = require('xlsx');

const dense = process.argv[3] === 'dense';
const started = process.hrtime.bigint();
const workbook = XLSX.readFile(process.argv[2], dense ? { dense: true } : {});
const rows = XLSX.utils.sheet_to_json(workbook.Sheets[workbook.SheetNames[0]], { header: 1 });
const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
console.log(`${elapsed.toFixed(1)} ${rows.length}`);

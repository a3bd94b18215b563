// Validates a CycloneDX 1.5 JSON bill of materials with the CycloneDX library's strict JSON
// validator (the official schema, with SPDX licence identifiers and formats checked), and every
// licence expression in it with spdx-expression-parse, which knows the SPDX licence list.
//
// Usage: node validate_bom.js BOM.json
'use strict';
const fs = require('fs');
const { Validation } = require('@cyclonedx/cyclonedx-library');
const parseSpdx = require('spdx-expression-parse');

async function main(path) {
  const text = fs.readFileSync(path, 'utf8');
  const validator = new Validation.JsonStrictValidator('1.5');  // CycloneDX 1.5
  const errors = await validator.validate(text);
  if (errors !== null) {
    console.error(`FAILED: ${path} is not valid CycloneDX 1.5:\n${JSON.stringify(errors, null, 2)}`);
    return 1;
  }
  const bom = JSON.parse(text);
  let status = 0;
  for (const component of bom.components) {
    for (const choice of component.licenses || []) {
      if (choice.expression === undefined) continue;
      try {
        parseSpdx(choice.expression);
      } catch (error) {
        console.error(`FAILED: ${component['bom-ref']}: "${choice.expression}": ${error.message}`);
        status = 1;
      }
    }
  }
  if (status === 0) console.log(`${path}: valid CycloneDX 1.5, ${bom.components.length} components`);
  return status;
}

main(process.argv[2]).then((status) => process.exit(status),
                            (error) => { console.error(error); process.exit(1); });

import { clsx, type ClassValue } from 'clsx'
import { twMerge } from 'tailwind-merge'

// Joins class lists so that a later utility wins over an earlier one for the
// same property (a field's own background over the shared field classes),
// which plain joining leaves to the order of the rules in the style sheet.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs))
}
